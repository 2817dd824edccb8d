// Visibility of the platform layer's C++ classes: libravix_platform.so exports
// them for the driver and the demo; everything else stays hidden.
#pragma once

#define PLATFORM_API __attribute__((visibility("default")))
