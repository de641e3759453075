"""Reads the JUnit report of a folder run with the standard library's XML
parser: the shipped scenario folder (every scenario a test case, nothing
failed) and a small folder with a failing walk, a malformed one and a file
that is not a scenario. Usage: junit_report_check.py MIRVEL SCENARIO_FOLDER"""

import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def is_scenario(path):
    if path.endswith(".walk.json"):
        return True
    try:
        with open(path, encoding="utf-8") as f:
            root = json.load(f)
    except (OSError, ValueError):
        return True
    return isinstance(root, dict) and "steps" in root


def run(mirvel, folder, report, out):
    done = subprocess.run([mirvel, "run", "--scenario", folder, "--junit", report, "--out", out, "--quiet",
                           "--seconds", "60"], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def cases_of(report):
    root = ET.parse(report).getroot()
    assert root.tag == "testsuites", root.tag
    suites = root.findall("testsuite")
    assert len(suites) == 1, suites
    suite = suites[0]
    cases = suite.findall("testcase")
    for name in ("tests", "failures", "errors", "skipped"):
        assert int(suite.get(name)) == int(root.get(name)), name
    assert int(suite.get("tests")) == len(cases)
    assert int(suite.get("failures")) == len([c for c in cases if c.find("failure") is not None])
    assert int(suite.get("errors")) == len([c for c in cases if c.find("error") is not None])
    assert int(suite.get("skipped")) == len([c for c in cases if c.find("skipped") is not None])
    for case in cases:
        assert case.get("name") and case.get("classname") == suite.get("name"), case.attrib
        assert float(case.get("time")) >= 0.0, case.attrib
    return suite, {c.get("name"): c for c in cases}


def check_shipped(mirvel, folder, work):
    report = os.path.join(work, "shipped.xml")
    out = os.path.join(work, "shipped")
    code, stdout, stderr = run(mirvel, folder, report, out)
    suite, cases = cases_of(report)
    expected = sorted(n for n in os.listdir(folder)
                      if n.endswith(".json") and os.path.isfile(os.path.join(folder, n))
                      and is_scenario(os.path.join(folder, n)))
    assert sorted(cases) == expected, (sorted(cases), expected)
    failed = [n for n, c in cases.items() if c.find("failure") is not None or c.find("error") is not None]
    assert not failed and code == 0, (failed, code, stdout[-3000:], stderr[-3000:])
    for name, case in cases.items():
        kept = os.path.join(out, name)
        if case.find("skipped") is None:
            assert os.path.isfile(os.path.join(kept, "transcript.txt")), kept
            assert os.path.isdir(os.path.join(kept, "data")), kept
        assert os.path.isdir(os.path.join(kept, "screenshots")), kept


def check_failures(mirvel, work):
    folder = os.path.join(work, "mixed")
    os.makedirs(folder)
    files = {
        "a-good.walk.json": {"newDevice": True, "steps": [{"expect": {"uiState": "map"}}]},
        "b-bad.json": {"newDevice": True, "steps": [{"wait": 1}, {"expect": {"ar": True}}]},
        "c-block.json": [{"wait": 1}],
        "d-settings.json": {"language": "de"},
    }
    for name, content in files.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            json.dump(content, f)
    with open(os.path.join(folder, "e-typo.walk.json"), "w", encoding="utf-8") as f:
        f.write('{"steps": [{"wiat": 1}]}')
    report = os.path.join(work, "mixed.xml")
    code, stdout, stderr = run(mirvel, folder, report, os.path.join(work, "mixed-out"))
    assert code == 3, (code, stdout, stderr)
    for left in ("c-block.json", "d-settings.json"):
        assert "mirvel: left out " + left + ": not a scenario" in stdout, stdout
    suite, cases = cases_of(report)
    assert suite.get("name") == "mixed", suite.attrib
    assert sorted(cases) == ["a-good.walk.json", "b-bad.json", "e-typo.walk.json"], sorted(cases)
    assert len(list(cases["a-good.walk.json"])) == 0
    failure = cases["b-bad.json"].find("failure")
    assert failure is not None
    assert "step 2 failed: expected AR on, found AR off" in failure.get("message"), failure.attrib
    assert "visitor: waits 1 s" in failure.text and "step 2 failed" in failure.text, failure.text
    error = cases["e-typo.walk.json"].find("error")
    assert error is not None and "unknown act \"wiat\"" in error.get("message"), error.attrib


def main():
    mirvel, folder = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="mirvel-junit-") as work:
        check_failures(mirvel, work)
        check_shipped(mirvel, folder, work)
    print("JUnit reports read")


if __name__ == "__main__":
    main()
