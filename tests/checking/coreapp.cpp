// The test program's one application object, made before the first test: an
// event loop without a GUI, as the scheduler needs no window.

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

class CoreAppEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "checking_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }
};

[[maybe_unused]] testing::Environment* const gEnv =
    testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

}  // namespace
