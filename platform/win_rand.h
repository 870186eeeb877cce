#pragma once

// The pseudo-random generator the phone's identifiers, ports and disguise bytes are drawn from.
// It reproduces the classic C runtime generator of the desktop platform the protocol was
// designed on: values 0..32767, one sequence per thread, starting from seed 1 in every
// thread, so an unseeded run repeats the same draws.
namespace talvo {

// Next value of the calling thread's sequence, 0..32767.
int rand15();

// Restarts the calling thread's sequence (tests use this to reproduce draws).
void seedRand15(unsigned seed);

}  // namespace talvo
