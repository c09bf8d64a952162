// Reads a directory tree into a tree: one node per file or folder below a
// root that stands for the directory itself.
#pragma once

#include <string>

#include "table/tree.h"

namespace lumara {

// Fills tree (whose root must exist) from the directory at path with the
// columns "name", "size", "type", "mtime", "atime" and "ctime", sums the sizes
// bottom-up and returns the number of entries added. Names beginning with "."
// are skipped; symbolic links are entries, never followed; folders on kernel
// pseudo file systems (/proc, /sys, ...) are listed but not entered. Progress
// ("Reading dir ...", or a status line on a terminal: see io/report.h) and
// complaints go to standard error; the walk goes on past folders it cannot
// read, and notes each one on its node (tree::read_error): "cannot read:
// Permission denied", or for the root "cannot read PATH: reason".
//
// The folders are listed by scan_threads() threads at once; the tree, its
// numbering and the messages are those of a walk by one thread whatever
// their number.
int read_directory_tree(const std::string& path, tree& t);
// The same with `threads` listing threads (1: the walk lists each folder
// itself, one after another).
int read_directory_tree(const std::string& path, tree& t, unsigned threads);

// The number of listing threads: LUMARA_SCAN_THREADS when it holds a
// positive number, else the hardware threads (at least 2).
unsigned scan_threads();

}  // namespace lumara
