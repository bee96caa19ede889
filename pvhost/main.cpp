// pvhost: the simulated host's command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli_host.h"
#if __has_include("cli_measure.h")
#include "cli_measure.h"
// Defined only when the header exists at compile time; main tests it to choose between the real
// call and unavailable(), so a host without this command still builds.
#define PVHOST_HAVE_MEASURE 1
#endif
#if __has_include("cli_draw.h")
#include "cli_draw.h"
#define PVHOST_HAVE_DRAW 1
#endif
#if __has_include("cli_render.h")
#include "cli_render.h"
#define PVHOST_HAVE_RENDER 1
#endif

namespace {

const char kUsage[] =
    "usage: pvhost COMMAND [ARGS]\n"
    "  info [--plugin PATH] [--app ae|premiere] [--api-version MAJOR.MINOR]\n"
    "      registration, version, flags, about text and the parameter set\n"
    "  panel SCENE.json [--layer NAME] [--all] [--time S]\n"
    "      the Effect Controls panel after the UI update (--all lists hidden controls too)\n"
    "  press SCENE.json \"CAPTION\" [--layer NAME] [-o NEW.json] [--undo] [--time S]\n"
    "      presses a button; prints the undo step and the changed values, saves the changed\n"
    "      scene with -o, and with --undo shows that one undo restores every value\n"
    "  measure SCENE.json [--time S] [--pass fill|border] [--json] [--api-version M.m]\n"
    "  draw SCENE.json --pass fill|border -o OUT.png [--time S] [--bpc 8|16|32] [--layer NAME]\n"
    "  render SCENE.json -o OUT.png [--time S | --frame N | --frames A-B] [--bpc 8|32]\n"
    "         [--resolution full|half|third|quarter] [--api-version M.m] [--app ae|premiere]\n"
    "  help\n"
    "panel, press, measure, draw and render also take --plugin PATH.\n";

// Writes to stderr and returns 2, the status main also gives for a missing or unknown command, so
// stdout stays free of error text.
int unavailable(const char* command) {
  std::fprintf(stderr, "pvhost: the %s command is not built into this pvhost\n", command);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = argv[1];
  // Drops the program name so the command becomes element 0: for "pvhost panel a.json", argc 3
  // gives subArgc 2, with subArgv[0] "panel" and subArgv[1] "a.json".
  int subArgc = argc - 1;
  char** subArgv = argv + 1;
  // Help that was asked for goes to stdout with status 0, unlike the same text on stderr with
  // status 2 when no command is given.
  if (command == "help" || command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "info") return pvh::runInfoCommand(subArgc, subArgv);
  if (command == "panel") return pvh::runPanelCommand(subArgc, subArgv);
  if (command == "press") return pvh::runPressCommand(subArgc, subArgv);
  // The name is matched even when the command is not compiled in, so the user reads that it is not
  // built in instead of that it is unknown.
  if (command == "measure") {
#ifdef PVHOST_HAVE_MEASURE
    return pvh::runMeasureCommand(subArgc, subArgv);
#else
    return unavailable("measure");
#endif
  }
  if (command == "draw") {
#ifdef PVHOST_HAVE_DRAW
    return pvh::runDrawCommand(subArgc, subArgv);
#else
    return unavailable("draw");
#endif
  }
  if (command == "render") {
#ifdef PVHOST_HAVE_RENDER
    return pvh::runRenderCommand(subArgc, subArgv);
#else
    return unavailable("render");
#endif
  }
  // This list is fixed text and does not follow the build switches, so a new command must be added
  // here, in kUsage and in the chain above.
  std::fprintf(stderr, "pvhost: unknown command \"%s\"; known: info, panel, press, measure, draw, render, help\n",
               command.c_str());
  return 2;
}
