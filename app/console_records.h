#pragma once

#include <string>

#include "records/call_log_store.h"
#include "records/phone_book_store.h"

namespace talvo {

class ConsoleScreen;

// The phone book and the call logs at the console: "contacts ..." and "calllog ..." lines.
// Every change leaves the phone book sorted by name with serials equal to positions, as the
// phone-book window does.
class ConsoleRecords {
  public:
    ConsoleRecords(PhoneBookStore& phoneBook, CallLogStore& callLog, ConsoleScreen& screen)
        : phoneBook_(phoneBook), callLog_(callLog), screen_(screen) {}

    // `arguments` is the rest of the command line after the command word.
    void contacts(const std::string& arguments);
    void calllog(const std::string& arguments);

  private:
    void printRows(const std::vector<ContactRow>& rows);
    void add(const std::string& fields);
    void edit(const std::string& arguments);
    void remove(const std::string& serial);
    void import(const std::string& path);
    void printCallLog(CallLogKind kind);
    void deleteCallLogRows(CallLogKind kind, const std::string& serials);
    // The shown row at position `serial`; nullopt (and an error line) when there is none.
    std::optional<ContactRow> rowAt(const std::string& serial);
    void printMessages(const std::vector<UserMessage>& messages);

    PhoneBookStore& phoneBook_;
    CallLogStore& callLog_;
    ConsoleScreen& screen_;
};

}  // namespace talvo
