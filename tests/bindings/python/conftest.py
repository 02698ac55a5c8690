"""Settings of the Python binding's tests, from the environment CTest gives them:
KALTO_SIM (kalto-sim), KALTODRV_LIBRARY (the built library), KALTO_TEST_BASE (127.250.N),
KALTO_HEADER_SIZES and KALTO_HEADER_SIZES_WIN32 (the header's sizes, native and 32-bit Windows),
KALTO_HEADER, KALTO_DEF and KALTO_VERSION (the build's version number)."""
import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
PACKAGE = os.path.normpath(os.path.join(HERE, "..", "..", "..", "bindings", "python"))
sys.path.insert(0, PACKAGE)

import simulators  # noqa: E402


def setting(name):
    value = os.environ.get(name)
    if not value:
        pytest.fail("%s is not set: run these tests through CTest" % name)
    return value


@pytest.fixture(scope="session")
def legacy_scales():
    """Scales for the one-connection exports: live at .10, silent at .11."""
    with simulators.Simulators(setting("KALTO_SIM"), setting("KALTO_TEST_BASE"), 10) as scales:
        yield scales


@pytest.fixture(scope="session")
def handle_scales():
    """Scales for the Scale class: live at .12, silent at .13."""
    with simulators.Simulators(setting("KALTO_SIM"), setting("KALTO_TEST_BASE"), 12) as scales:
        yield scales


@pytest.fixture
def fresh_scales():
    """Scales of one test's own, with every sale of sales.json still held: live at .14, silent at .15."""
    with simulators.Simulators(setting("KALTO_SIM"), setting("KALTO_TEST_BASE"), 14) as scales:
        yield scales
