"""Compiles every C block of a Markdown file (fence language "c") as a
reader would copy it, as C99 with -Wall -Wextra -pedantic -Werror:

  readme_c_samples.py <C compiler> <Markdown file> <work folder>
                      -I<dir>... --header <C API header>...

A block that defines main is a whole program and is compiled as it stands.
Any other block is a fragment: it is compiled as the body of a function in a
file that includes each given C API header, and nothing else. Every fence
must name its language, so that no C block goes unchecked. Diagnostics name
the lines of the Markdown file. Exit code 0 when every block compiles
without a warning."""
import os
import re
import shutil
import subprocess
import sys

FENCE = re.compile(r"^\s*```(.*)$")
MAIN = re.compile(r"\bmain\s*\(")
FLAGS = ["-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror"]


def code_blocks(path):
    """(language, first code line, text) of each fenced block; raises
    ValueError on a fence without a language or a block left open."""
    blocks = []
    language = None
    with open(path, encoding="utf-8") as markdown:
        for number, line in enumerate(markdown, 1):
            fence = FENCE.match(line)
            if language is None:
                if fence:
                    language = fence.group(1).strip()
                    if not language:
                        raise ValueError(f"{path}:{number}: a code block without a language")
                    start, lines = number + 1, []
            elif fence and not fence.group(1).strip():
                blocks.append((language, start, "".join(lines)))
                language = None
            else:
                lines.append(line)
    if language is not None:
        raise ValueError(f"{path}:{start - 1}: a code block that is never closed")
    return blocks


def source_of(block, start, markdown, headers):
    """The file that the compiler gets: the block under a #line that points
    into the Markdown file, a fragment inside a function after the headers."""
    line = f'#line {start} "{markdown}"\n'
    if MAIN.search(block):
        return line + block
    includes = "".join(f'#include "{header}"\n' for header in headers)
    return (includes + "\nvoid readme_fragment(void);\nvoid readme_fragment(void)\n{\n"
            + line + block + "}\n")


def main(argv):
    compiler, markdown, work = argv[1:4]
    includes, headers = [], []
    rest = iter(argv[4:])
    for arg in rest:
        if arg == "--header":
            headers.append(next(rest))
        else:
            includes.append(arg)
    try:
        blocks = [(start, text) for language, start, text in code_blocks(markdown)
                  if language == "c"]
    except ValueError as error:
        print(error, file=sys.stderr)
        return 1
    if not blocks:
        print(f"{markdown}: no C block found", file=sys.stderr)
        return 1

    # Only this run's sources, named by their lines.
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failed = 0
    for start, text in blocks:
        kind = "program" if MAIN.search(text) else "fragment"
        source = os.path.join(work, f"readme_line_{start}.c")
        with open(source, "w", encoding="utf-8") as out:
            out.write(source_of(text, start, markdown, headers))
        result = subprocess.run(
            [compiler, *FLAGS, *includes, "-c", source, "-o", source[:-2] + ".o"],
            capture_output=True, text=True)
        if result.returncode != 0:
            failed += 1
            print(f"the C {kind} at {markdown}:{start} does not compile:\n{result.stderr}",
                  file=sys.stderr)
        else:
            print(f"the C {kind} at {markdown}:{start} compiles", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
