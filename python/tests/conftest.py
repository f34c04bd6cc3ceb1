"""Shared fixtures: the sample database that the build makes, and small
databases written with Python's own sqlite3 module."""

import os
import sqlite3

import pytest


@pytest.fixture(scope="session")
def sample_path():
    path = os.environ.get("OVEX_SAMPLE_DB", "")
    if not path or not os.path.exists(path):
        pytest.fail(f"OVEX_SAMPLE_DB does not name the built sample database: {path!r}")
    return path


@pytest.fixture
def sample(sample_path):
    import ovexlimits
    with ovexlimits.open(sample_path) as db:
        yield db


@pytest.fixture
def make_database(tmp_path):
    """Writes a SQLite file from SQL text and gives its path."""
    def make(sql, name="limits.sqlite"):
        path = tmp_path / name
        with sqlite3.connect(path) as db:
            db.executescript(sql)
        return str(path)
    return make
