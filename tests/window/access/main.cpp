#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "shell/fatal.h"

int main(int argc, char** argv) {
  zarvo::shell::set_thread_name("main");
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    return 2;  // no display
  }
  return RUN_ALL_TESTS();
}
