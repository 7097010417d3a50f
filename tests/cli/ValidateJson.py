# Checks JSON objects, one per line of a file, against trasobot-cli's schema; prints what is wrong.
#   python3 ValidateJson.py SCHEMA LINES
import json
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed (tools/setup installs it)")
    sys.exit(2)

with open(sys.argv[1], encoding="utf-8") as schema_file:
    schema = json.load(schema_file)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
problems = 0
with open(sys.argv[2], encoding="utf-8") as lines:
    for number, line in enumerate(lines, 1):
        instance = json.loads(line)
        for error in validator.iter_errors(instance):
            problems += 1
            print(f"object {number}: {error.message} at {list(error.absolute_path)}: {line.strip()}")
sys.exit(1 if problems else 0)
