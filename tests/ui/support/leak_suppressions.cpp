// Under the address sanitizer, leak reports for memory the system's font configuration
// library keeps for the life of the process (Qt asks it once for the fonts) are not ours, nor
// those of the message-bus library Qt's X11 platform connects with.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
