#include "toolkit/file_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/path.h"

namespace tk {

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Three-way natural comparison, ignoring case and leading zeros.
int NaturalCompare(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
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
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool IsFolder(const std::string& folder, const dirent* d) {
  if (d->d_type == DT_DIR) return true;
  if (d->d_type != DT_LNK && d->d_type != DT_UNKNOWN) return false;
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += d->d_name;
  struct stat st;  // follows links: a link to a folder is navigated like one
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool PassesFilter(std::string_view name, const std::vector<std::string>& exts) {
  return exts.empty() || glimm::hasExtension(name, exts);
}

bool NaturalLess(std::string_view a, std::string_view b) {
  if (int c = NaturalCompare(a, b); c != 0) return c < 0;
  return a < b;
}

FolderListing ListFolder(const std::string& folder, const std::vector<std::string>& exts) {
  FolderListing out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    out.error = PathError("open", folder, errno);
    return out;
  }
  for (;;) {
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (!d) {
      if (errno != 0) out.error = PathError("read", folder, errno);
      break;
    }
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    if (IsFolder(folder, d)) {
      if (name[0] != '.') out.entries.push_back({std::move(name), true});
    } else if (PassesFilter(name, exts)) {
      out.entries.push_back({std::move(name), false});
    }
  }
  ::closedir(dir);
  std::sort(out.entries.begin(), out.entries.end(), [](const FileEntry& a, const FileEntry& b) {
    if (a.folder != b.folder) return a.folder;
    return NaturalLess(a.name, b.name);
  });
  return out;
}

std::string ResolvePath(const std::string& base, const std::string& path) {
  std::filesystem::path p = std::filesystem::path(base) / path;
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string ParentFolder(const std::string& folder) { return ResolvePath(folder, ".."); }

std::string PathError(const std::string& op, const std::string& path, int errnum) {
  std::string cause = std::strerror(errnum);
  if (!cause.empty()) cause[0] = Lower(cause[0]);
  return op + " " + path + ": " + cause;
}

}  // namespace tk
