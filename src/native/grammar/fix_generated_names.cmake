# Restores two vocabulary names after generation (run with -DFILE=<source>).
#
# The tool release in use cannot name a token NULL in C++ (NULL is a macro),
# so the grammars call it NULL_; the constant and the accessors keep that
# name, but the token's symbolic name and the lexer's rule name must read
# "NULL" like every other keyword's. The same release writes the literal name
# of the question mark as '?', where the C++ target of later releases writes
# the escape '\u003F'; error messages show that literal, so it is written the
# later way.
file(READ ${FILE} text)
string(REPLACE "\"NULL_\"" "\"NULL\"" text "${text}")
string(REPLACE "\"'?'\"" "\"'\\\\u003F'\"" text "${text}")
file(WRITE ${FILE} "${text}")
