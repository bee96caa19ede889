// `pvhost draw SCENE.json --pass fill|border -o OUT.png [--time S] [--bpc 8|16|32] [--layer NAME]`
#pragma once

namespace pvh {

// argv[0] is the command's name ("draw"); the options follow.
int runDrawCommand(int argc, char** argv);

}  // namespace pvh
