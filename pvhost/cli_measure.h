// `pvhost measure SCENE.json [--time S] [--pass fill|border] [--json] [--api-version 13.14]`
#pragma once

namespace pvh {
int runMeasureCommand(int argc, char** argv);
}
