#!/usr/bin/env bash
# The operator's guide's troubleshooting table against the code: every error text the bot can
# write (console prints before detaching, FatalError, FatalSdkError, ErrorDestroyInstance, and
# action-log entries of type Error or Safeguard) has a row, and every row's text is one the code
# writes, of the same kind. Placeholders are written as in the code (%d, %s, %c); perror's system
# error text is %m.
# Usage: error_texts.sh SOURCE_DIR [BUILD_DIR]
set -euo pipefail
source_dir=$1

command -v python3 >/dev/null || { echo "error_texts: skipped, no python3"; exit 0; }
python3 - "$source_dir" <<'PY'
import os, re, sys

src_dir = os.path.join(sys.argv[1], "src")
guide = os.path.join(sys.argv[1], "docs", "operations.md")

# How the wrappers present their argument: FatalError prints and logs it, FatalSdkError prints the
# step. Their own print formats are these templates, not texts of their own.
WRAPPERS = {
    "FatalError": [("console", "** FATAL ERROR ** {}"), ("Error", "{}")],
    "FatalSdkError": [("console", "{} failed: reason %d (%s)")],
    "ErrorDestroyInstance": [("Error", "{}")],
}
# Messages made elsewhere and passed on: the expression, and the function whose formats it holds.
COMPUTED = {"SettingsErrorText()": "SettingsErrorSet", "finding.Text.c_str()": "Report"}
KINDS = {"ACTIONLOG_ERROR": "Error", "ACTIONLOG_SAFEGUARD": "Safeguard"}
LITERAL = r'"(?:[^"\\\n]|\\.)*"'

def decode(literals):
    text = "".join(p[1:-1] for p in re.findall(LITERAL, literals))
    text = text.replace('\\"', '"').replace("\\'", "'").replace("\\\\", "\\")
    return re.sub(r"(\\n)+$", "", text)

def calls(code, name):
    """(arguments, offset) of every call of name in code, the arguments split at top-level commas."""
    for m in re.finditer(r"\b" + name + r"\s*\(", code):
        depth, args, start, i = 1, [], m.end(), m.end()
        in_string = False
        while i < len(code) and depth:
            c = code[i]
            if in_string:
                if c == "\\": i += 1
                elif c == '"': in_string = False
            elif c == '"': in_string = True
            elif c in "([{": depth += 1
            elif c in ")]}":
                depth -= 1
                if depth == 0: args.append(code[start:i].strip())
            elif c == "," and depth == 1:
                args.append(code[start:i].strip()); start = i + 1
            i += 1
        yield args, m.start()

def is_literal(arg):
    return re.fullmatch(r"(\s*" + LITERAL + r"\s*)+", arg) is not None

def line_of(code, offset):
    return code.count("\n", 0, offset) + 1

def function_formats(files, function):
    """Format literals of the snprintf calls in the body of the named function."""
    for path, code in files.items():
        m = re.search(r"\b" + function + r"\s*\([^;{]*\)\s*\{", code)
        if not m: continue
        depth, i = 1, m.end()
        while depth and i < len(code):
            depth += {"{": 1, "}": -1}.get(code[i], 0); i += 1
        return [decode(a[2]) for a, _ in calls(code[m.end():i], "snprintf") if is_literal(a[2])]
    return []

files = {}
for folder, _, names in os.walk(src_dir):
    for name in names:
        if name.endswith((".cpp", ".h")):
            path = os.path.join(folder, name)
            code = open(path, encoding="utf-8").read()
            code = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group().count("\n"), code, flags=re.S)
            files[path] = re.sub(r"//[^\n]*", "", code)

found, problems, templates = {}, [], set()
for kind, template in (t for forms in WRAPPERS.values() for t in forms if t[0] == "console"):
    templates.add(template.replace("{}", "%s"))

def add(kind, text, path, code, offset):
    found.setdefault((kind, text), "%s:%d" % (os.path.relpath(path, sys.argv[1]), line_of(code, offset)))

def add_message(kind, arg, path, code, offset):
    """A message argument: a literal, a buffer formatted just before, or a known computed one."""
    if is_literal(arg):
        return add(kind, decode(arg), path, code, offset)
    if arg in COMPUTED:
        for text in function_formats(files, COMPUTED[arg]):
            add(kind, text, path, code, offset)
        return
    before = code[max(0, offset - 1500):offset]
    formats = [(a, o) for a, o in calls(before, "snprintf") if a and a[0] == arg and len(a) > 2]
    if formats and is_literal(formats[-1][0][2]):
        return add(kind, decode(formats[-1][0][2]), path, code, offset)
    problems.append("%s:%d: %s text the check cannot read (%s): name it in COMPUTED"
                    % (os.path.relpath(path, sys.argv[1]), line_of(code, offset), kind, arg))

for path, code in files.items():
    for args, offset in calls(code, "printf"):
        if args and is_literal(args[0]) and decode(args[0]) not in templates:
            add("console", decode(args[0]), path, code, offset)
    for args, offset in calls(code, "fprintf"):
        if len(args) < 2 or args[0] not in ("stderr", "stdout"): continue
        if is_literal(args[1]) and decode(args[1]) == "%s" and len(args) == 3:
            add_message("console", args[2], path, code, offset)
        elif is_literal(args[1]):
            add("console", decode(args[1]), path, code, offset)
    for args, offset in calls(code, "perror"):
        if args and is_literal(args[0]):
            add("console", decode(args[0]) + ": %m", path, code, offset)
    for args, offset in calls(code, "ActionLogWrite"):
        # The wrappers hand their own parameter on; their callers' texts are taken below.
        if len(args) == 4 and args[0] in KINDS and args[1] != "message":
            add_message(KINDS[args[0]], args[1], path, code, offset)
    for wrapper, forms in WRAPPERS.items():
        for args, offset in calls(code, wrapper):
            if not args or not is_literal(args[0]): continue  # the declaration and definition
            for kind, form in forms:
                add(kind, form.format(decode(args[0])), path, code, offset)

printed = {decode(a[0]) for c in files.values() for a, _ in calls(c, "printf") if a and is_literal(a[0])}
for t in sorted(templates - printed):
    problems.append("no wrapper prints '%s' any more: mend WRAPPERS" % t)

# The guide's table: rows after the "Troubleshooting" heading; the first cell holds the text in
# backticks, the second the kind.
rows, in_table = {}, False
for number, line in enumerate(open(guide, encoding="utf-8"), 1):
    if line.startswith("#"):
        in_table = "troubleshooting" in line.lower()
        continue
    cells = [c.strip() for c in line.strip().strip("|").split("|")] if in_table and line.startswith("|") else []
    texts = re.findall(r"`([^`]+)`", cells[0]) if cells else []
    if len(cells) >= 2 and texts:
        for text in texts:
            rows[(cells[1], text)] = number

for key, where in sorted(found.items(), key=lambda kv: kv[1]):
    if key not in rows:
        problems.append("%s: %s text '%s' has no row in docs/operations.md" % (where, key[0], key[1]))
for key, number in sorted(rows.items(), key=lambda kv: kv[1]):
    if key not in found:
        problems.append("docs/operations.md:%d: %s text '%s' is written by no code" % (number, key[0], key[1]))
print("error_texts: %d texts in the code, %d rows in the guide" % (len(found), len(rows)))
for p in problems: print("FAILED: " + p)
sys.exit(1 if problems else 0)
PY
echo "error_texts: ok"
