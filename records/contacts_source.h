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
// Keeps `path` as the source (readable and writable by the owner only), made absolute against
// the current folder, so a later start from another folder finds the same source.
bool rememberContactsSource(const RecordFiles& files, const std::string& path);
// `path` made absolute against the current folder (unchanged when it is absolute or empty).
std::string absoluteSourcePath(const std::string& path);
// Finishes or removes what an interrupted write-back left beside the chosen source's files.
void recoverContactsSource(const RecordFiles& files);

// The vCard files of a source: the file itself, or the ".vcf" files directly in a folder in
// the order of their names. Nullopt when the source is neither or cannot be read.
std::optional<std::vector<std::string>> contactsSourceFiles(const std::string& path);

}  // namespace talvo
