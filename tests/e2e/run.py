#!/usr/bin/python3
"""Runs end-to-end test modules against a built glimm on a private Xvfb server.

    run.py --glimm BUILD/glimm --xdnd-drop BUILD/xdnd_drop [--first-frame-probe BUILD/libfirst_frame_probe.so]
           [--exr-layers BUILD/exr_layers]
           [test_module[.Class[.test]] ...]

Without names it runs every tests/e2e/test_*.py. Set E2E_ARTIFACTS to a folder
to keep screenshots of failed comparisons.
"""
import argparse
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import harness  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--glimm", required=True)
    ap.add_argument("--xdnd-drop", required=True)
    ap.add_argument("--first-frame-probe")
    ap.add_argument("--exr-layers")
    ap.add_argument("tests", nargs="*")
    args = ap.parse_args()
    harness.GLIMM = os.path.abspath(args.glimm)
    harness.XDND_DROP = os.path.abspath(args.xdnd_drop)
    if args.exr_layers:
        harness.EXR_LAYERS = os.path.abspath(args.exr_layers)
    if args.first_frame_probe:
        harness.FIRST_FRAME_PROBE = os.path.abspath(args.first_frame_probe)

    loader = unittest.TestLoader()
    if args.tests:
        suite = loader.loadTestsFromNames(args.tests)
    else:
        suite = loader.discover(HERE, pattern="test_*.py", top_level_dir=HERE)

    server = harness.Xvfb()
    harness.DISPLAY = server.start()
    try:
        result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    finally:
        server.stop()
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
