# cmake -DIN=linker's .def -DOUT=shipped .def -DNAME=DLL name -P ShippedDef.cmake
#
# The host library's export list as it ships (cmake/ImportLibraries.cmake):
# the linker's list gets the DLL's name, for `lib /def:`, and loses the
# linker's ordinals, which no host relies on.
file(READ ${IN} text)
string(REGEX REPLACE " @[0-9]+" "" text "${text}")
file(WRITE ${OUT} "LIBRARY ${NAME}\n${text}")
