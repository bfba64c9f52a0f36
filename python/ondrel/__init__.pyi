"""Type stubs of the ondrel package."""

from typing import Any, Literal, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt
from numpy.typing import ArrayLike, DTypeLike

from . import sympy as sympy

__version__: str
MAX_FACTORIAL_ARG: int


class LimitError(ValueError): ...


# A float for scalar arguments, a NumPy array for arrays; a SymPy expression (exact=True),
# an mpmath.mpf (prec=), a str (digits=) or object arrays of them; None or NaN with
# errors="nan".
Coefficient = Any


def wigner3j(j1: ArrayLike, j2: ArrayLike, j3: ArrayLike, m1: ArrayLike, m2: ArrayLike,
             m3: ArrayLike, *, two_j: bool = ..., dtype: DTypeLike = ..., fixed: bool = ...,
             exact: bool = ..., prec: Optional[int] = ..., digits: Optional[int] = ...,
             threads: Optional[int] = ..., out: Optional[np.ndarray] = ...,
             errors: Literal["raise", "nan"] = ...) -> Coefficient: ...


def wigner6j(j1: ArrayLike, j2: ArrayLike, j3: ArrayLike, j4: ArrayLike, j5: ArrayLike,
             j6: ArrayLike, *, two_j: bool = ..., dtype: DTypeLike = ..., fixed: bool = ...,
             exact: bool = ..., prec: Optional[int] = ..., digits: Optional[int] = ...,
             threads: Optional[int] = ..., out: Optional[np.ndarray] = ...,
             errors: Literal["raise", "nan"] = ...) -> Coefficient: ...


def wigner9j(j1: ArrayLike, j2: ArrayLike, j3: ArrayLike, j4: ArrayLike, j5: ArrayLike,
             j6: ArrayLike, j7: ArrayLike, j8: ArrayLike, j9: ArrayLike, *, two_j: bool = ...,
             dtype: DTypeLike = ..., fixed: bool = ..., exact: bool = ...,
             prec: Optional[int] = ..., digits: Optional[int] = ..., threads: Optional[int] = ...,
             out: Optional[np.ndarray] = ...,
             errors: Literal["raise", "nan"] = ...) -> Coefficient: ...


def clebsch_gordan(j1: ArrayLike, m1: ArrayLike, j2: ArrayLike, m2: ArrayLike, J: ArrayLike,
                   M: ArrayLike, *, two_j: bool = ..., dtype: DTypeLike = ..., fixed: bool = ...,
                   exact: bool = ..., prec: Optional[int] = ..., digits: Optional[int] = ...,
                   threads: Optional[int] = ..., out: Optional[np.ndarray] = ...,
                   errors: Literal["raise", "nan"] = ...) -> Coefficient: ...


def racah_w(a: ArrayLike, b: ArrayLike, c: ArrayLike, d: ArrayLike, e: ArrayLike, f: ArrayLike, *,
            two_j: bool = ..., dtype: DTypeLike = ..., fixed: bool = ..., exact: bool = ...,
            prec: Optional[int] = ..., digits: Optional[int] = ..., threads: Optional[int] = ...,
            out: Optional[np.ndarray] = ...,
            errors: Literal["raise", "nan"] = ...) -> Coefficient: ...


def fano_x(j1: ArrayLike, j2: ArrayLike, j3: ArrayLike, j4: ArrayLike, j5: ArrayLike,
           j6: ArrayLike, j7: ArrayLike, j8: ArrayLike, j9: ArrayLike, *, two_j: bool = ...,
           dtype: DTypeLike = ..., fixed: bool = ..., exact: bool = ..., prec: Optional[int] = ...,
           digits: Optional[int] = ..., threads: Optional[int] = ...,
           out: Optional[np.ndarray] = ...,
           errors: Literal["raise", "nan"] = ...) -> Coefficient: ...


def gaunt(l1: ArrayLike, m1: ArrayLike, l2: ArrayLike, m2: ArrayLike, l3: ArrayLike, m3: ArrayLike,
          *, two_j: bool = ..., dtype: DTypeLike = ..., fixed: bool = ..., exact: bool = ...,
          prec: Optional[int] = ..., digits: Optional[int] = ..., threads: Optional[int] = ...,
          out: Optional[np.ndarray] = ...,
          errors: Literal["raise", "nan"] = ...) -> Coefficient: ...


def gaunt_real(l1: ArrayLike, m1: ArrayLike, l2: ArrayLike, m2: ArrayLike, l3: ArrayLike,
               m3: ArrayLike, *, two_j: bool = ..., dtype: DTypeLike = ..., fixed: bool = ...,
               exact: bool = ..., prec: Optional[int] = ..., digits: Optional[int] = ...,
               threads: Optional[int] = ..., out: Optional[np.ndarray] = ...,
               errors: Literal["raise", "nan"] = ...) -> Coefficient: ...


def wigner_d_half_pi(j: ArrayLike, mp: ArrayLike, m: ArrayLike, *, two_j: bool = ...,
                     dtype: DTypeLike = ..., fixed: bool = ..., exact: bool = ...,
                     prec: Optional[int] = ..., digits: Optional[int] = ...,
                     threads: Optional[int] = ..., out: Optional[np.ndarray] = ...,
                     errors: Literal["raise", "nan"] = ...) -> Coefficient: ...


def wigner_d_half_pi_matrix(j: ArrayLike, *, two_j: bool = ...) -> npt.NDArray[np.float64]: ...


def wigner_small_d(j: ArrayLike, mp: ArrayLike, m: ArrayLike, beta: ArrayLike, *,
                   two_j: bool = ..., dtype: DTypeLike = ..., prec: Optional[int] = ...,
                   threads: Optional[int] = ..., out: Optional[np.ndarray] = ...,
                   errors: Literal["raise", "nan"] = ...) -> Any: ...


def wigner_small_d_matrix(j: ArrayLike, beta: ArrayLike, *,
                          two_j: bool = ...) -> npt.NDArray[np.float64]: ...


def wigner_D(j: ArrayLike, mp: ArrayLike, m: ArrayLike, alpha: ArrayLike, beta: ArrayLike,
             gamma: ArrayLike, *, two_j: bool = ..., threads: Optional[int] = ...,
             out: Optional[np.ndarray] = ...,
             errors: Literal["raise", "nan"] = ...) -> Union[complex, npt.NDArray[np.complex128]]: ...


def ylm(l: ArrayLike, m: ArrayLike, theta: ArrayLike, phi: ArrayLike, *, two_j: bool = ...,
        dtype: DTypeLike = ..., prec: Optional[int] = ..., threads: Optional[int] = ...,
        out: Optional[np.ndarray] = ..., errors: Literal["raise", "nan"] = ...) -> Any: ...


def real_ylm(l: ArrayLike, m: ArrayLike, theta: ArrayLike, phi: ArrayLike, *,
             two_j: bool = ..., dtype: DTypeLike = ..., prec: Optional[int] = ...,
             threads: Optional[int] = ..., out: Optional[np.ndarray] = ...,
             errors: Literal["raise", "nan"] = ...) -> Any: ...


def ylm_all(lmax: int, theta: ArrayLike, phi: ArrayLike, *, two_j: bool = ...,
            threads: Optional[int] = ...) -> npt.NDArray[np.complex128]: ...


def real_ylm_all(lmax: int, theta: ArrayLike, phi: ArrayLike, *, two_j: bool = ...,
                 threads: Optional[int] = ...) -> npt.NDArray[np.float64]: ...


def wigner_D_matrix(j: ArrayLike, alpha: ArrayLike, beta: ArrayLike, gamma: ArrayLike, *,
                    two_j: bool = ...,
                    threads: Optional[int] = ...) -> npt.NDArray[np.complex128]: ...


def real_wigner_D_matrix(l: ArrayLike, alpha: ArrayLike, beta: ArrayLike, gamma: ArrayLike, *,
                         threads: Optional[int] = ...) -> npt.NDArray[np.float64]: ...


def real_ylm_in_complex_ylm(l: ArrayLike, dtype: DTypeLike = ...) -> npt.NDArray[Any]: ...


def wigner3j_tensor(l1: ArrayLike, l2: ArrayLike, l3: ArrayLike,
                    basis: Literal["complex", "real"] = ..., *,
                    dtype: DTypeLike = ...) -> npt.NDArray[Any]: ...


def wigner3j_series_j3(j1: ArrayLike, j2: ArrayLike, m1: ArrayLike, m2: ArrayLike, *,
                       two_j: bool = ..., dtype: DTypeLike = ..., exact: bool = ...,
                       prec: Optional[int] = ..., digits: Optional[int] = ...,
                       out: Optional[np.ndarray] = ...,
                       threads: Optional[int] = ...) -> Tuple[np.ndarray, np.ndarray]: ...


def wigner6j_series_j3(j1: ArrayLike, j2: ArrayLike, j4: ArrayLike, j5: ArrayLike, j6: ArrayLike,
                       *, two_j: bool = ..., dtype: DTypeLike = ..., exact: bool = ...,
                       prec: Optional[int] = ..., digits: Optional[int] = ...,
                       out: Optional[np.ndarray] = ...,
                       threads: Optional[int] = ...) -> Tuple[np.ndarray, np.ndarray]: ...


def clebsch_gordan_series_j(j1: ArrayLike, m1: ArrayLike, j2: ArrayLike, m2: ArrayLike, *,
                            two_j: bool = ..., dtype: DTypeLike = ..., exact: bool = ...,
                            prec: Optional[int] = ..., digits: Optional[int] = ...,
                            out: Optional[np.ndarray] = ...,
                            threads: Optional[int] = ...) -> Tuple[np.ndarray, np.ndarray]: ...


def gaunt_series_l3(l1: ArrayLike, m1: ArrayLike, l2: ArrayLike, m2: ArrayLike, *,
                    two_j: bool = ..., dtype: DTypeLike = ..., exact: bool = ...,
                    prec: Optional[int] = ..., digits: Optional[int] = ...,
                    out: Optional[np.ndarray] = ...,
                    threads: Optional[int] = ...) -> Tuple[np.ndarray, np.ndarray]: ...


def shutdown_threads() -> None: ...
