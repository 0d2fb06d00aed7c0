#!/usr/bin/python3
"""Prints the tests of a browser test file, one Class.method a line, read from its source with
nothing imported, so that CTest can run each as an entry of its own, side by side.
usage: list_tests.py TEST_FILE"""
import ast
import sys

with open(sys.argv[1]) as source:
    tree = ast.parse(source.read())
for node in tree.body:
    if isinstance(node, ast.ClassDef):
        for item in node.body:
            if isinstance(item, ast.FunctionDef) and item.name.startswith("test"):
                print("%s.%s" % (node.name, item.name))
