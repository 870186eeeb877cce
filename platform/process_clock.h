#pragma once

// Wall time in milliseconds since the process started: the meaning the protocol's clock
// readings (identifiers, tags, call timer) rely on. Not CPU time.
namespace talvo {

long processClockMs();

}  // namespace talvo
