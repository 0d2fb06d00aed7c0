"""Runs a test module's tests and tells CTest how they went: status 0 when all of them ran and
passed, SKIPPED (the tests' SKIP_RETURN_CODE) when all that ran passed but some could not run
on this machine, and 1 when any failed."""
import sys
import unittest

SKIPPED = 77
_CANNOT_RUN = "cannot run here: "


def cannot_run(test, reason):
    """Skips `test` because this machine cannot run it (it needs root, or a missing tool),
    which reports the whole run as skipped; a skip by the test's own design does not."""
    test.skipTest(_CANNOT_RUN + reason)


def main():
    result = unittest.main(verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    missed = ["%s (%s)" % (test.id(), reason[len(_CANNOT_RUN):])
              for test, reason in result.skipped if reason.startswith(_CANNOT_RUN)]
    if missed:
        print("SKIPPED, as this machine cannot run them: " + "; ".join(missed), file=sys.stderr)
        sys.exit(SKIPPED)
    sys.exit(0)
