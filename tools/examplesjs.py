#!/usr/bin/python3
"""The example programs as a script for the page's menu: window.VELDRIFT_EXAMPLES,
each file's text under its name.

  examplesjs.py OUTPUT EXAMPLE.tm...
"""
import json
import os
import sys

out, paths = sys.argv[1], sys.argv[2:]
texts = {os.path.basename(p): open(p, encoding='utf-8', errors='surrogateescape').read() for p in paths}
with open(out + '.new', 'w') as f:
    print('// The example programs, for the page\'s menu.', file=f)
    print('window.VELDRIFT_EXAMPLES = ' + json.dumps(texts, indent=0, ensure_ascii=True) + ';', file=f)
os.replace(out + '.new', out)
