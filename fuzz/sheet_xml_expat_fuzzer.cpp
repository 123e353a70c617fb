// libFuzzer entry point; the target itself is fuzzSheetXmlAgainstExpat in ScannerAgainstExpat.cpp.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return lorvane::fuzz::fuzzSheetXmlAgainstExpat(data, size); }
