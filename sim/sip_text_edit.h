#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/sip_datagram.h"

// Small edits and readings of SIP texts that the switch forwards or answers.
namespace talvo::sim {

struct CSeqValue {
    unsigned long number = 0;
    std::string method;  // empty when the header is missing or malformed
};

// The request's or response's CSeq: its number and method.
CSeqValue cseqOf(const SipDatagram& message);

// The user part of a SIP URI found in `text` ("sip:1002@host", "<sip:1002@host>;tag=1",
// "Name <sip:1002@host>"): the characters after "sip:" up to "@", ":", ";" or ">". Empty
// when `text` holds no "sip:".
std::string uriUser(std::string_view text);

// The value of the first header called `name`, or empty.
std::string headerOr(const SipDatagram& message, std::string_view name);

// Appends the header line "name: value" and its CR LF.
void appendHeader(std::string& out, std::string_view name, std::string_view value);

// `text` with `lines` (each without CR LF) put right after its start line.
std::string withLinesAfterStartLine(std::string_view text, const std::vector<std::string>& lines);

// A message built with an empty body ("Content-Length: 0" and the blank line at its end)
// with `body` of type `contentType` instead.
std::string withBody(std::string_view message, std::string_view contentType, std::string_view body);

// The ";tag=" parameter of a From or To value, or empty.
std::string tagOf(std::string_view value);

}  // namespace talvo::sim
