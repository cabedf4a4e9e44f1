/*
 * Runs the Google Test cases after naming the main thread and initialising GTK.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "base/fatal.h"

int main(int argc, char** argv) {
  zarvo::base::set_thread_name("main");
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    return 2;  // no display
  }
  return RUN_ALL_TESTS();
}
