// The files a scan run writes (rows, the summary) and reads (a password):
// what stands under each name is looked at before any board starts, so
// that nothing clobbers a recording, two names never write one file, and
// no FIFO or device can make the tool wait in the kernel's open.
#pragma once

#include <string>
#include <vector>

namespace cli {

// "a FIFO", "a folder", "a character device", ... for a stat mode that is
// not a regular file.
std::string FileKindText(unsigned uMode);

// The number "{seq}" takes first: one above the highest that the names of
// the folder show for the file-name pattern (no folder part), 1 when none.
unsigned NextSequence(const std::vector<std::string>& vNames, const std::string& strNamePattern);
// The same from the folder on disk.
unsigned FirstSequence(const std::string& strPattern);

// A name for comparing outputs: the folder resolved (links, "..", "./"),
// then the file's own name.
std::string SameFileKey(const std::string& strPath);

enum class EFileUse { New, Overwrite, Read };

// Whether the file at strPath may be used so: an existing file must be a
// regular one (and for New is refused), a new one needs a folder that takes
// it, a read one must exist. False with the reason, naming the file.
bool CheckFile(const std::string& strPath, EFileUse eUse, std::string& strError);

// Opens a file to write without blocking in open: created anew (O_EXCL) or,
// with bOverwrite, an existing regular file emptied. A FIFO, folder or
// device under the name is refused, and so is a file another program holds
// locked (as an HDF5 writer does). The descriptor, or -1 with the reason.
int OpenOutputFile(const std::string& strPath, bool bOverwrite, std::string& strError);

}  // namespace cli
