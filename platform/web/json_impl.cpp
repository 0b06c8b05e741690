// Boost.JSON is used header-only: its definitions are compiled once, here.
#include <boost/json/src.hpp>
