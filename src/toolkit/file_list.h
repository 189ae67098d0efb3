#pragma once
// Folder listing for the file-open dialog, kept apart from drawing so it can
// be used and tested without a display: which entries a folder offers under
// an extension filter, with their details, in the order the dialog shows
// them, and how a folder path moves up, down and from typed text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

// Whether a file name passes the filter: its final extension equals one of
// exts, ignoring case. An empty filter passes everything.
bool PassesFilter(std::string_view name, const std::vector<std::string>& exts);

// Case-insensitive natural order: runs of digits compare by their value, so
// "img2" sorts before "img10". Names equal but for case (or leading zeros)
// still get a fixed order.
bool NaturalLess(std::string_view a, std::string_view b);

// One entry, with what was known of it when the folder was read: the details
// are taken once per listing, never while drawing.
struct FileEntry {
  std::string name;  // the bytes of the name, as the path needs them
  bool folder = false;
  std::string label;     // the name as shown (DisplayText)
  uint64_t size = 0;     // bytes; 0 for folders
  int64_t modified = 0;  // seconds since the epoch; 0 when unknown
  bool operator==(const FileEntry&) const = default;
};

struct FolderListing {
  std::vector<FileEntry> entries;  // folders first, then files, each in natural order
  std::string error;               // why the folder could not be read; empty when it could
};

// Lists folder: its sub-folders (symbolic links to folders count as folders)
// and the files that pass the filter, each with its size and modification
// time (those of a link's target; of the link itself when it dangles).
// Hidden folders (names starting with ".") are left out; a file is judged by
// its extension alone, so a file named ".png" is offered. Never throws: a
// folder that cannot be read gives an empty listing and an error such as
// "open /root/x: permission denied".
FolderListing ListFolder(const std::string& folder, const std::vector<std::string>& exts);

// A size as the details column shows it: "512 bytes", "1.2 kB", "34.0 MB"
// (powers of 1000, one decimal).
std::string FormatSize(uint64_t bytes);
// A modification time in local time, "2024-05-01 14:32"; "" for 0.
std::string FormatDate(int64_t seconds);

// The absolute, normalised form of path; a relative path is taken from base
// (itself absolute). No trailing "/" except for the root.
std::string ResolvePath(const std::string& base, const std::string& path);

// The folder above folder (the root stays the root).
std::string ParentFolder(const std::string& folder);

// Error text in the form "<op> <path>: <cause>", the cause lower-cased like
// "no such file or directory".
std::string PathError(const std::string& op, const std::string& path, int errnum);

}  // namespace tk
