/*
 * Turns an identifier into an application id, then that id into an object path.
 */
#include "shell/single_instance.h"

namespace zarvo::shell::instance {

std::string bus_application_id(std::string_view identifier) {
  std::string id;
  id.reserve(identifier.size() + 4);
  bool label_start = true;
  for (const char c : identifier) {
    if (label_start && c >= '0' && c <= '9') {
      id += '_';
    }
    id += c == '-' ? '_' : c;
    // Only a label's first character can gain the underscore: "a.1-2" gives "a._1_2".
    label_start = c == '.';
  }
  return id;
}

std::string bus_object_path(std::string_view application_id) {
  std::string path = "/";
  for (const char c : application_id) {
    // Only dots change here, so dashes must already be replaced.
    path += c == '.' ? '/' : c;
  }
  return path;
}

}  // namespace zarvo::shell::instance
