// Where the host keeps its files, and where its program is.
#pragma once

#include <string>

#include "bridge/result.h"

namespace lumeno::platform {

// The per-user data directory of the application (it is not created here).
// Linux: $XDG_DATA_HOME (when absolute) or ~/.local/share, joined with the
// application identifier. Windows: the Local AppData known folder joined
// with it.
Result<std::string> data_directory();

// The data directory holds the user's library and the web view's storage, so
// it is the user's alone. Creates `dir` with every missing parent, each
// private to the user, and takes the group's and others' access from an
// existing `dir` where its file system keeps such modes and lets us change
// them. Linux: mode 0700, as the XDG base directories ask of the folders a
// program creates. Windows: what is created under Local AppData inherits its
// access list, which admits the user alone. The error is the system's text.
Status create_private_directory(const std::string& dir);

// Takes the group's and others' access from the file at `path`, on the same
// terms (nothing to do on Windows); a missing file is no error. The error is
// the system's text.
Status make_file_private(const std::string& path);

// How a command line names this very program, for the user to bind the
// desktop's own shortcut settings to. Linux: the file's plain name where a
// search of PATH finds this program under it (an installed program), else
// the absolute path of the running executable (a run from a build folder),
// quoted for a shell where it holds other characters than letters, digits
// and "/._+-". Windows: the absolute path, in double quotes where it holds
// a blank.
std::string program_command();

}  // namespace lumeno::platform
