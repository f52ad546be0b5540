import './foundation/theme.css';
import { startApp } from './foundation/AppRoot';

startApp();
