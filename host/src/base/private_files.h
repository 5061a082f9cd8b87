// Keeping the program's files to its user: the file-creation mask of the process, and
// taking group and other permissions off folder trees that already exist.
#pragma once

#include <string>

#include "result.h"

namespace lumaro {

// Sets the process's file-creation mask to 077, so that every file and folder the process and
// the processes it starts create are the user's alone (0600 and 0700 where 0666 and 0777 are
// asked for). Returns the mask it replaced.
unsigned keepNewFilesPrivate();

// The file-creation mask the process started with, for programs it starts on the user's
// behalf (the default browser), whose files are the user's ordinary ones.
unsigned startingFileMask();

// Clears the group and other permission bits of `root` and of every folder and regular file
// below it. Symbolic links are neither followed nor changed, so nothing outside the tree is
// touched; a `root` that does not exist is no error. Fails on the first entry that cannot be
// read or changed.
Status tightenFolderTree(const std::string& root);

}  // namespace lumaro
