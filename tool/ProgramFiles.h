// The files of the program: the folder it lies in, and whole files read
// with the system's reason when they cannot be.
#pragma once

#include <string>
#include <vector>

namespace korvane::tool {

// The folder part of the executable's own path, with its trailing "/";
// "" (the working folder) where the system does not tell it.
std::string ExecutableFolder();

// Whether the folder (ending in "/") is one of the system's folders of
// programs: /usr/bin, /usr/local/bin, /bin and their sbin and games kin.
bool IsSystemProgramFolder(const std::string& folder);

// Where ostrak looks for ostrak.ini and Ostrak.txt, each folder ending in
// "/". From a folder of its own (the executable's, or "" where that is not
// known): that folder alone. Installed in a system folder of programs: the
// current folder, then ~/.config/ostrak/ (when HOME is known), then
// /etc/ostrak/.
std::vector<std::string> ProgramFileFolders(const std::string& executableFolder, const std::string& home,
                                            const std::string& currentFolder);

// The path of the file in the first of the folders that holds it; in the
// first folder when none does (so that a message names where it belongs).
std::string FindProgramFile(const std::string& name, const std::vector<std::string>& folders);

// The folders for this process: its executable's folder, $HOME and the
// current folder.
std::vector<std::string> OwnProgramFileFolders();

// Reads the whole file into `bytes`. On failure returns false with the errno
// value in `errorNumber` (a folder fails with EISDIR).
bool ReadWholeFile(const std::string& path, std::string& bytes, int& errorNumber);

// The system's text for an errno value, e.g. "No such file or directory".
std::string SystemReason(int errorNumber);

}  // namespace korvane::tool
