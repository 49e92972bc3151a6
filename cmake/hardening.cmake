# The hardening Debian builds its own packages with (dpkg-buildflags): stack
# protector, checked string and memory functions where the compiler
# optimises, position-independent executables and a read-only, eagerly bound
# relocation table. Sanitizer builds go without the checked functions, whose
# wrappers hide accesses from AddressSanitizer.
option(KESTRELLE_HARDEN "Build with the hardening flags of Debian packages" ON)
if(NOT KESTRELLE_HARDEN)
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
if(NOT KESTRELLE_SANITIZE)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
