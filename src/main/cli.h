#pragma once
// The command line: a version or help request as the sole argument, otherwise
// a list of image paths; and the texts printed for the two requests.
#include <string>
#include <vector>

namespace glimm {

struct CommandLine {
  enum class Action { Run, Version, Help };
  Action action = Action::Run;
  std::vector<std::string> paths;  // only for Run; may be empty
};

// `args` are the arguments after the program name. "-v"/"--version" and
// "-h"/"--help" count only as the sole argument; every other non-empty
// argument starting with "-" is dropped; all the rest (an empty one too) are
// paths, unchecked.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// "glimm <version>\n".
std::string versionLine();

// The 22 lines of help, the version line first.
std::string usageText();

// Writes usageText() to standard output.
void printUsage();

}  // namespace glimm
