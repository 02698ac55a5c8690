add_library(kalto_warnings INTERFACE)
target_compile_options(kalto_warnings INTERFACE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
