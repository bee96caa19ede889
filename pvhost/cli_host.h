// `pvhost info`, `pvhost panel` and `pvhost press`: argv[0] is the command's name.
#pragma once

namespace pvh {

// info [--plugin PATH] [--app ae|premiere] [--api-version MAJOR.MINOR]
int runInfoCommand(int argc, char** argv);
// panel SCENE.json [--layer NAME] [--all] [--time S] [--plugin PATH]
int runPanelCommand(int argc, char** argv);
// press SCENE.json "CAPTION" [--layer NAME] [-o NEW.json] [--undo] [--time S] [--plugin PATH]
int runPressCommand(int argc, char** argv);

}  // namespace pvh
