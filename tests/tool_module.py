"""Loads one of tools/ (scripts without a .py ending) as a module, so that a
test can call its functions."""

import importlib.machinery
import importlib.util
import os
import sys

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools")


def load_tool(file_name, module_name):
    loader = importlib.machinery.SourceFileLoader(module_name, os.path.join(TOOLS, file_name))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(module_name, loader))
    # Registered before it runs, as an import would: dataclasses and
    # postponed annotations look their module up.
    sys.modules[module_name] = module
    loader.exec_module(module)
    return module
