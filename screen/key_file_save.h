// Saving the function keys from the screen: the overwrite question and the
// notice when the file could not be written.
#pragma once
#include <string_view>

// "WARNING!!!", "File <name> exists!", "Overwrite existing file? [y/N]" in a
// pop-up; true only for y or Y.
bool ask_overwrite(std::string_view name);
// save_fkey_file with the question; a file that could not be written is shown
// with its name and the system's reason. 0 when saved, 1 otherwise.
int save_function_keys(std::string_view name);
