# The one Python interpreter of the tests: the window drivers, the test web server and the
# PE oracle all run on GF_PYTHON. The system's /usr/bin/python3 comes before any python3 on
# PATH: an earlier one can be a version manager's shim that costs time at every start, and
# only the system's interpreter has the Debian modules that scripts/install-deps.sh installs
# (python3-pefile).
find_program(GF_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(GF_PYTHON NAMES python3 REQUIRED)
