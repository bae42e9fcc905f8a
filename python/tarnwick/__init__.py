"""tarnwick: client library of the Corvex feature language.

The engine lives in the extension module ``tarnwick._engine``; its parts are
importable at their own module paths, e.g. ``tarnwick._engine.shared.utils``.
"""
from . import _engine

__version__ = _engine.__version__

__all__ = ["_engine", "__version__"]
