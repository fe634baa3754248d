#pragma once
// Fast-file archives.

// Reads the archive index; answers 1, or 0 when the index cannot be opened.
int ffInit(const char* indexPath, const char* archiveFolder);
// Closes every subfile and releases every loaded archive; answers the
// number of subfiles that were open.
int ffUnloadAll();
