/*
 * Sorts each dropped item into either a path to open or a skip message, trying scheme, then file
 * status, then directory, then extension in that order, so each item lands in at most one of the
 * two lists.
 */
#include "drop/classify.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/path.h"
#include "drop/extensions.h"
#include "toolkit/file_list.h"

namespace glimm {

DropSort classifyDrop(const std::vector<std::shared_ptr<const tk::URI>>& uris) {
  DropSort out;
  for (const auto& u : uris) {
    // Null entries produce neither an image nor a message, so the two lists together can be
    // shorter than the input.
    if (!u) continue;
    const std::string& name = u->name.empty() ? u->text : u->name;
    if (u->scheme != "file") {
      out.skipped.push_back(name + " (not a local file)");
      continue;
    }
    struct stat st;
    if (::stat(u->path.c_str(), &st) != 0) {
      out.skipped.push_back(name + " (" + tk::PathError("stat", u->path, errno) + ")");
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      out.skipped.push_back(name + " (directory, not an image file)");
      continue;
    }
    if (isImageFile(u->path)) {
      out.images.push_back(u->path);
      continue;
    }
    std::string_view ext = finalExt(u->path);
    out.skipped.push_back(name + " (" + (ext.empty() ? std::string("no extension") : std::string(ext)) + ")");
  }
  return out;
}

}  // namespace glimm
