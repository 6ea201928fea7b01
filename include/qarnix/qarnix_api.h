// Export and calling conventions of the Qarnix public API.
#pragma once

#if defined(__GNUC__)
#define QARNIX_API __attribute__((visibility("default")))
#else
#define QARNIX_API
#endif

#ifdef __cplusplus
#define QARNIX_C_API extern "C" QARNIX_API
#else
#define QARNIX_C_API QARNIX_API
#endif
