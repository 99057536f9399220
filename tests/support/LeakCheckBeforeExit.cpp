// In the sanitizer build, a test process that drew checks for leaks when its
// tests are done rather than at exit: at exit the check runs after the
// graphics stack's exit handlers, and now and then its scan of the threads
// then crashes after every test passed. Compiled into each test executable
// that links vt_testsupport_gl, so that the registration is never dropped
// with an unused object of a static library.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define VT_LEAK_CHECK_BEFORE_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VT_LEAK_CHECK_BEFORE_EXIT 1
#endif
#endif

#if defined(VT_LEAK_CHECK_BEFORE_EXIT)
#include <sanitizer/lsan_interface.h>

namespace {

class LeakCheckBeforeExit : public ::testing::Environment {
public:
    // Honours detect_leaks; once run, the check at exit is skipped.
    void TearDown() override { __lsan_do_leak_check(); }
};

const auto* const leakCheck = ::testing::AddGlobalTestEnvironment(new LeakCheckBeforeExit);

} // namespace
#endif
