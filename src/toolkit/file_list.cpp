/*
 * Reads a folder with readdir, skips entries whose type already rules them out before any stat,
 * stats the rest through links, and sorts folders first, each group in natural order. It also
 * formats sizes and dates, normalises paths and builds error text.
 */
#include "toolkit/file_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>

#include "base/path.h"
#include "toolkit/text.h"

namespace tk {

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Three-way natural comparison, ignoring case and leading zeros.
int NaturalCompare(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Digit runs compare by value: leading zeros are skipped, the longer run is larger, and runs
    // of equal length compare digit by digit. Example: "img2" against "img10" gives runs of 1 and
    // 2 digits, so -1.
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      size_t ei = i, ej = j;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;  // more digits, larger value
      if (int c = a.substr(i, ei - i).compare(b.substr(j, ej - j)); c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    char ca = Lower(a[i]), cb = Lower(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  // A name that runs on past an equal prefix sorts after it: "img" before "img1".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

bool PassesFilter(std::string_view name, const std::vector<std::string>& exts) {
  return exts.empty() || glimm::hasExtension(name, exts);
}

bool NaturalLess(std::string_view a, std::string_view b) {
  if (int c = NaturalCompare(a, b); c != 0) return c < 0;
  // Byte order breaks ties so that sorting gets a strict order: "File" before "file", and "007"
  // before "7".
  return a < b;
}

FolderListing ListFolder(const std::string& folder, const std::vector<std::string>& exts) {
  FolderListing out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    out.error = PathError("open", folder, errno);
    return out;
  }
  const int fd = ::dirfd(dir);
  for (;;) {
    // readdir returns null both at the end and on error, and only errno tells them apart.
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (!d) {
      if (errno != 0) out.error = PathError("read", folder, errno);
      break;
    }
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    // Entries that will not be shown cost no stat: hidden folders, and
    // files the filter refuses (a link or an unknown type may be a folder).
    if (d->d_type == DT_DIR && name[0] == '.') continue;
    if (d->d_type == DT_REG && !PassesFilter(name, exts)) continue;
    struct stat st;  // follows links: a link to a folder is navigated like one
    // Flag 0 follows links; if the target cannot be stat'ed, the link itself is tried.
    bool known = ::fstatat(fd, d->d_name, &st, 0) == 0;
    if (!known) known = ::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    // With neither stat working, the directory entry's type decides.
    const bool isFolder = known ? S_ISDIR(st.st_mode) : d->d_type == DT_DIR;
    // Checked again because links and entries of unknown type passed the early checks.
    if (isFolder ? name[0] == '.' : !PassesFilter(name, exts)) continue;
    FileEntry e;
    e.label = DisplayText(name);
    e.name = std::move(name);
    e.folder = isFolder;
    if (known) {
      // If neither stat worked, size and modified stay 0, and FormatDate shows "".
      e.size = isFolder ? 0 : static_cast<uint64_t>(st.st_size);
      e.modified = st.st_mtim.tv_sec;
    }
    out.entries.push_back(std::move(e));
  }
  ::closedir(dir);
  std::sort(out.entries.begin(), out.entries.end(), [](const FileEntry& a, const FileEntry& b) {
    // Returns true only when a is the folder, so folders come first.
    if (a.folder != b.folder) return a.folder;
    return NaturalLess(a.name, b.name);
  });
  return out;
}

std::string FormatSize(uint64_t bytes) {
  // Under 1000 the count is shown plainly, with "byte" only for 1.
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static const char* const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double v = static_cast<double>(bytes) / 1000;
  size_t u = 0;
  // The unit is chosen after rounding, so 999,999 bytes is "1.0 MB".
  while (u + 1 < std::size(units) && std::round(v * 10) >= 10000) v /= 1000, ++u;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
  return buf;
}

std::string FormatDate(int64_t seconds) {
  if (seconds == 0) return "";
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  // If localtime_r fails, the date shows as empty.
  if (!::localtime_r(&t, &tm)) return "";
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

std::string ResolvePath(const std::string& base, const std::string& path) {
  // An absolute path replaces base: "/a/b" with "../c" normalises to "/a/c", and "/a/b/" loses its
  // trailing "/".
  std::filesystem::path p = std::filesystem::path(base) / path;
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// "/" with ".." normalises back to "/".
std::string ParentFolder(const std::string& folder) { return ResolvePath(folder, ".."); }

std::string PathError(const std::string& op, const std::string& path, int errnum) {
  std::string cause = std::strerror(errnum);
  // Example: "Permission denied" becomes "permission denied".
  if (!cause.empty()) cause[0] = Lower(cause[0]);
  return op + " " + path + ": " + cause;
}

}  // namespace tk
