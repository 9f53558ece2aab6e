# Splits the single header httplib.h into a header of declarations and a
# source file of the implementation, at the two marker lines the library puts
# around its implementation for that purpose. Compiled once instead of in
# every file that includes it, the implementation stops costing each test
# file most of its compile time.
#
#   awk -v header=OUT.h -v source=OUT.cc -f split-httplib.awk httplib.h
BEGIN {
  border = "// ----------------------------------------------------------------------------"
  print "#include \"httplib.h\"" > source
  print "namespace httplib {" > source
}
index($0, border) == 1 { in_implementation = !in_implementation; borders++; next }
in_implementation { gsub(/inline /, ""); print > source; next }
{ print > header }
END {
  print "}  // namespace httplib" > source
  if (borders != 2) exit 1
}
