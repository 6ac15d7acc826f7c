#include "service/dependency_name.h"

namespace grevik {

// A unit list is split at blanks, so a blank would make two names of one.
std::string DependencyNameFault(const std::string& name) {
  return name.find_first_of(" \t") == std::string::npos ? std::string()
                                                        : "the name contains a blank";
}

}  // namespace grevik
