#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/record_files.h"

// Where the contacts come from: one vCard file or a folder of them, chosen once and kept in
// a record file of its own.
namespace talvo {

inline constexpr char kContactsSourceFile[] = "CONTACTS_SOURCE_TALVO PHONE";

// The chosen path; nullopt when none was chosen.
std::optional<std::string> chosenContactsSource(const RecordFiles& files);
// Keeps `path` as the source (readable and writable by the owner only).
bool rememberContactsSource(const RecordFiles& files, const std::string& path);

// The vCard files of a source: the file itself, or the ".vcf" files directly in a folder in
// the order of their names. Nullopt when the source is neither or cannot be read.
std::optional<std::vector<std::string>> contactsSourceFiles(const std::string& path);

}  // namespace talvo
